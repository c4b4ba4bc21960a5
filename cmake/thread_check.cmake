# The thread check: clang's thread-safety analysis over a target's own sources, syntax only,
# as part of the build (scripts/check-thread-safety). The sources are read in the batches of
# the unity build, so each batch's headers are parsed once; a batch is checked again when a
# file it includes changes. Without clang (scripts/setup installs it) the check is left out
# with a warning.
find_program(DORVIK_CLANGXX NAMES clang++ clang++-14)

# dorvik_thread_check(<target>)
function(dorvik_thread_check target)
  if(NOT DORVIK_CLANGXX)
    message(WARNING "clang++ not found: the thread check of ${target} is left out (run scripts/setup)")
    return()
  endif()
  dorvik_cpp_sources(${target} sources)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/thread_check)
  set(groups "")
  foreach(src IN LISTS sources)
    get_source_file_property(group ${src} TARGET_DIRECTORY ${target} UNITY_GROUP)
    if(NOT group)
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
      string(MAKE_C_IDENTIFIER "${rel}" group)
    endif()
    if(NOT DEFINED files_${group})
      list(APPEND groups ${group})
    endif()
    list(APPEND files_${group} ${src})
  endforeach()

  set(flags -I${PROJECT_SOURCE_DIR})
  foreach(dir IN LISTS JSONCPP_INCLUDE_DIRS LIBPQ_INCLUDE_DIRS SQLITE3_INCLUDE_DIRS)
    list(APPEND flags -isystem ${dir})
  endforeach()
  set(stamps "")
  foreach(group IN LISTS groups)
    set(text "")
    foreach(src IN LISTS files_${group})
      string(APPEND text "#include \"${src}\"\n")
    endforeach()
    set(batch ${out}/${group}.cpp)
    file(CONFIGURE OUTPUT ${batch} CONTENT "${text}")
    add_custom_command(OUTPUT ${out}/${group}.ok
      COMMAND ${CMAKE_COMMAND} -E env CLANGXX=${DORVIK_CLANGXX}
              ${PROJECT_SOURCE_DIR}/scripts/check-thread-safety ${flags}
              -MD -MF ${out}/${group}.d -MT ${out}/${group}.ok ${batch}
      COMMAND ${CMAKE_COMMAND} -E touch ${out}/${group}.ok
      DEPENDS ${batch} ${PROJECT_SOURCE_DIR}/scripts/check-thread-safety
      DEPFILE ${out}/${group}.d
      COMMENT "Checking who reaches the state in ${group}"
      VERBATIM)
    list(APPEND stamps ${out}/${group}.ok)
  endforeach()
  add_custom_target(${target}_thread_check ALL DEPENDS ${stamps})
endfunction()
