# cmake -DIN=FILE -DOUT=FILE.cpp -DNAME=symbol -P embed_text.cmake
# Writes a source file that defines `extern const char NAME[]` holding the
# text of IN, so that a resource kept as a file of its own is part of the
# program.
file(READ "${IN}" text HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${text}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE "${OUT}.new"
  "// Made from ${IN} at build time.\n"
  "extern const char ${NAME}[];\n"
  "const char ${NAME}[] = {\n${bytes}0};\n")
file(RENAME "${OUT}.new" "${OUT}")
