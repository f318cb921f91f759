# Writes the page into a C++ header as bytes, so that the tool carries it and
# serves no file from the disk. cmake -DINPUT=page.html -DOUTPUT=PageHtml.h -P EmbedPage.cmake
file(READ "${INPUT}" bytes HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
file(WRITE "${OUTPUT}.new"
  "// Generated from tools/view/page.html at build time.\n#pragma once\n\n"
  "namespace ViewTool {\ninline constexpr unsigned char pageHtml[] = {${bytes}};\n}  // namespace ViewTool\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
