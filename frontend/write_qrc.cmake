# Writes a Qt resource list of every file of the built page, below the prefix "/page".
file(GLOB_RECURSE files RELATIVE ${DIST} ${DIST}/*)
list(SORT files)
set(content "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/page\">\n")
foreach(file IN LISTS files)
  string(APPEND content "  <file alias=\"${file}\">${DIST}/${file}</file>\n")
endforeach()
string(APPEND content "</qresource>\n</RCC>\n")
file(WRITE ${QRC} "${content}")
