# Makes the help book from every topic file of a folder:
#   cmake -DSOURCE=<topics folder> -DOUTPUT=<book folder> -DNAME=Tabrelle -P make_help_book.cmake
# Writes <NAME>.hhp (project), <NAME>.hhc (contents) and <NAME>.hhk (index) and
# copies the topics and their pictures. Runs at every build, so a topic file
# added to the folder is in the book without touching any list.
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE OR NOT OUTPUT OR NOT NAME)
  message(FATAL_ERROR "make_help_book: SOURCE, OUTPUT and NAME are needed")
endif()

file(GLOB topics RELATIVE ${SOURCE} ${SOURCE}/*.htm)
file(GLOB extras RELATIVE ${SOURCE} ${SOURCE}/*.gif ${SOURCE}/*.png ${SOURCE}/*.jpg ${SOURCE}/*.css)
list(SORT topics)
file(MAKE_DIRECTORY ${OUTPUT})

# A topic's title is its <title>, else its file name without extension.
function(topic_title file out)
  file(READ ${SOURCE}/${file} text LIMIT 8192)
  set(title "")
  if(text MATCHES "<[Tt][Ii][Tt][Ll][Ee][^>]*>([^<]*)</[Tt][Ii][Tt][Ll][Ee]>")
    set(title "${CMAKE_MATCH_1}")
  endif()
  string(REGEX REPLACE "[\r\n\t ]+" " " title "${title}")
  string(STRIP "${title}" title)
  if(title STREQUAL "")
    get_filename_component(title ${file} NAME_WE)
  endif()
  string(REPLACE "\"" "&quot;" title "${title}")
  set(${out} "${title}" PARENT_SCOPE)
endfunction()

set(default_topic "")
if("intro.htm" IN_LIST topics)
  set(default_topic intro.htm)
elseif(topics)
  list(GET topics 0 default_topic)
endif()

set(entries "")
set(index_lines "")
foreach(t ${topics})
  topic_title(${t} title)
  string(APPEND entries "<li><object type=\"text/sitemap\"><param name=\"Name\" value=\"${title}\"><param name=\"Local\" value=\"${t}\"></object>\n")
  # Titles may hold ";" (from "&quot;"), which would split a list entry.
  string(REPLACE ";" "<semi>" listed "${title}")
  list(APPEND index_lines "${listed}\t${t}")
endforeach()
list(SORT index_lines CASE INSENSITIVE)
set(index "")
foreach(line ${index_lines})
  string(REPLACE "\t" ";" parts "${line}")
  list(GET parts 0 title)
  list(GET parts 1 t)
  string(REPLACE "<semi>" ";" title "${title}")
  string(APPEND index "<li><object type=\"text/sitemap\"><param name=\"Name\" value=\"${title}\"><param name=\"Local\" value=\"${t}\"></object>\n")
endforeach()

set(head "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head><body>\n<ul>\n")
set(tail "</ul>\n</body></html>\n")
set(files "")
foreach(t ${topics})
  string(APPEND files "${t}\n")
endforeach()

# Written only when changed, so the book's files keep their times.
function(write_if_changed path content)
  if(EXISTS ${path})
    file(READ ${path} old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE ${path} "${content}")
endfunction()

write_if_changed(${OUTPUT}/${NAME}.hhc "${head}${entries}${tail}")
write_if_changed(${OUTPUT}/${NAME}.hhk "${head}${index}${tail}")
write_if_changed(${OUTPUT}/${NAME}.hhp
"[OPTIONS]
Compiled file=${NAME}.chm
Contents file=${NAME}.hhc
Index file=${NAME}.hhk
Title=${NAME} Help
Default topic=${default_topic}
Charset=UTF-8

[FILES]
${files}")

foreach(f ${topics} ${extras})
  file(COPY_FILE ${SOURCE}/${f} ${OUTPUT}/${f} ONLY_IF_DIFFERENT)
endforeach()
