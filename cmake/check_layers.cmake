# The layers hold: no source, test or benchmark includes a header of a
# folder above its own. The layers are the folders of the top CMakeLists.txt
# in the order it adds them, lowest first; a folder inside one (for example
# doorkit/testing) belongs to it.
#
#     cmake -DROOT=<source directory> -P cmake/check_layers.cmake
#
# Prints every include that runs up a layer, and fails if there is one.
if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<source directory> -P check_layers.cmake")
endif()

# A layer whose own CMakeLists.txt adds folders (doorkit's rooms) is split
# the same way: its folders rank in the order it adds them, just below the
# layer itself, which keeps what lies in it outside them (its testing/).
# A room's tests, fuzz targets and benchmarks may use that test support.
file(STRINGS ${ROOT}/CMakeLists.txt lines REGEX "^[ \t]*add_subdirectory\\(")
set(layers)
set(rooms)
foreach(line ${lines})
  string(REGEX REPLACE "^[ \t]*add_subdirectory\\(([^) \t]+).*" "\\1" folder "${line}")
  set(inner)
  if(EXISTS ${ROOT}/${folder}/CMakeLists.txt)
    file(STRINGS ${ROOT}/${folder}/CMakeLists.txt inner REGEX "^[ \t]*add_subdirectory\\(")
  endif()
  foreach(room_line ${inner})
    string(REGEX REPLACE "^[ \t]*add_subdirectory\\(([^) \t]+).*" "\\1" room "${room_line}")
    list(LENGTH layers rank)
    set(rank_of_${folder}/${room} ${rank})
    set(parent_of_${folder}/${room} ${folder})
    list(APPEND layers ${folder}/${room})
  endforeach()
  list(LENGTH layers rank)
  set(rank_of_${folder} ${rank})
  list(APPEND layers ${folder})
endforeach()

# The layer a path inside the source tree (or an include path) belongs to:
# the longest layer folder it starts with; empty for none.
function(layer_of path out)
  set(best "")
  foreach(folder ${layers})
    string(LENGTH "${folder}/" n)
    string(SUBSTRING "${path}" 0 ${n} head)
    string(LENGTH "${best}" best_n)
    if(head STREQUAL "${folder}/" AND n GREATER best_n)
      set(best ${folder})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

set(upward 0)
set(checked 0)
foreach(folder ${layers})
  file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.h)
  foreach(file ${files})
    layer_of(${file} own)
    if(NOT own STREQUAL folder)
      continue()  # a layer nested inside this folder checks it
    endif()
    math(EXPR checked "${checked} + 1")
    file(STRINGS ${ROOT}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(include ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${include}")
      layer_of(${header} theirs)
      if(theirs STREQUAL "")
        continue()
      endif()
      if(parent_of_${own} AND file MATCHES "_(test|e2e_test|fuzz|bench)\\.cpp$"
         AND header MATCHES "^${parent_of_${own}}/testing/")
        continue()  # a room's test on its layer's test support
      endif()
      if(rank_of_${theirs} GREATER rank_of_${own})
        message("${file}: includes ${header}, from ${theirs}/, a layer above ${own}/")
        math(EXPR upward "${upward} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

list(JOIN layers " < " order)
if(upward GREATER 0)
  message(FATAL_ERROR "${upward} include(s) run up a layer (${order})")
endif()
message("layers hold: ${checked} files in ${order}")
