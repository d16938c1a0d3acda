# cmake -DINPUT=file -DOUTPUT=file.c -P EmbedFile.cmake
# Turns a file into the C array that Platform::findResource("OEM") finds.
file(READ "${INPUT}" content HEX)
string(LENGTH "${content}" hexLength)
math(EXPR size "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${content}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
if(size EQUAL 0)
  set(bytes "0")
endif()
file(WRITE "${OUTPUT}.tmp"
  "/* Generated from ${INPUT} by EmbedFile.cmake. */\n"
  "const unsigned char kivEmbeddedOEM[] = {\n${bytes}\n};\n"
  "const unsigned long long kivEmbeddedOEMSize = ${size}ULL;\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
