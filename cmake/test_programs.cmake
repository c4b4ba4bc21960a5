# The test programs (every executable named *_tests, and the screenshot tool built from the
# desktop's tests) compile their own code, the tests and their fixtures, without optimisation:
# the code they test is the libraries' and the programs', which keep the tree's flags, while
# optimising the tests' long bodies of expectations nearly doubled their compile time and
# bought nothing (a test waits on servers and databases, not on its own code). Their
# sources are also compiled in unity batches (see unity.cmake), which a program with a few
# small files pays for once per batch instead of once per file.
# DORVIK_OPTIMIZE_TESTS=ON compiles them as the rest of the tree.
option(DORVIK_OPTIMIZE_TESTS "Compile the test programs' own code with the tree's optimisation" OFF)

function(_dorvik_targets_under dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _dorvik_targets_under(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Called once every folder has made its targets.
function(dorvik_test_programs)
  _dorvik_targets_under(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "EXECUTABLE" OR NOT target MATCHES "(_tests|^desktop_screenshots)$")
      continue()
    endif()
    if(NOT DORVIK_OPTIMIZE_TESTS)
      # After the build type's -O2 on the command line, so this one holds.
      target_compile_options(${target} PRIVATE -O0)
    endif()
    get_target_property(unity ${target} UNITY_BUILD)
    if(NOT unity)
      dorvik_unity(${target})
      # A test file's fixture outside its unnamed namespace, deriving from one inside it, is
      # sound in a file compiled alone; in a batch the file counts as a header, which GCC warns
      # of. The batch includes each file once, so nothing is defined twice.
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endforeach()
endfunction()
