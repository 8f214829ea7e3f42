# Writes the host programs' manual (docs/kvhost.md) into a C++ source as one text, so that the help of
# every command is the manual's own text: cmake -DIN=docs/kvhost.md -DOUT=manual_text.cpp -P embed.cmake
file(READ "${IN}" text)
string(FIND "${text}" ")KVMANUAL\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${IN} holds the text that ends the embedded string")
endif()
file(WRITE "${OUT}.tmp" "// Made from ${IN} by hosts/manual/embed.cmake; edit the manual, not this file.\n"
  "extern const char kKvManualText[];\n"
  "const char kKvManualText[] = R\"KVMANUAL(${text})KVMANUAL\";\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
