# Run at build time (cmake -P): writes the linker options with which the program holds and
# exports what a backend's module takes from it.
#
#   -DNM=<nm> -DCODE=<the module's archives> -DLAYER=<the layer's archives> -DOUT=<file>
#
# A symbol the module's code leaves undefined and the layer's archives define gets
# --require-defined (its archive member is linked in, and the link fails if it is not
# there) and --export-dynamic-symbol (the module binds to it when it is loaded). The rest
# of what the module leaves undefined comes from the shared libraries it names itself.
cmake_minimum_required(VERSION 3.25)

function(symbols OUT_VAR)
  execute_process(COMMAND ${NM} --format=posix ${ARGN}
                  OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" lines "${listing}")
  set(names)
  foreach(line IN LISTS lines)
    # "name type [value size]"; each member of an archive starts with "archive[member]:".
    if(line MATCHES "^([^ ]+) ([A-Za-z])( |$)")
      list(APPEND names "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${OUT_VAR} ${names} PARENT_SCOPE)
endfunction()

symbols(undefined --undefined-only ${CODE})
symbols(own --defined-only --extern-only ${CODE})
symbols(layer --defined-only --extern-only ${LAYER})
list(REMOVE_ITEM undefined ${own})

set(options "")
foreach(name IN LISTS undefined)
  if(name IN_LIST layer)
    string(APPEND options "--require-defined=${name}\n--export-dynamic-symbol=${name}\n")
  endif()
endforeach()
file(WRITE ${OUT} "${options}")
