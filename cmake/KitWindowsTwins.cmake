# The Windows side of a file lives next to the POSIX one: where a source X.cpp has a
# twin X_win.cpp beside it, the Windows build compiles the twin instead.
#
# The swap runs once, when the top-level directory has been read, so it sees every
# source of every target however late it was added.

# The twin of `source` (a path relative to `dir`, or absolute), or "" when it has none.
function(kit_windows_twin_of source dir out)
  set(${out} "" PARENT_SCOPE)
  if(NOT source MATCHES "\\.cpp$" OR source MATCHES "_win\\.cpp$")
    return()
  endif()
  cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE path)
  string(REGEX REPLACE "\\.cpp$" "_win.cpp" twin "${path}")
  if(EXISTS ${twin})
    set(${out} ${twin} PARENT_SCOPE)
  endif()
endfunction()

# Every target made under `dir` and the folders it added, into the list `out`.
function(kit_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    kit_targets_below(${subdir} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(kit_use_windows_twins)
  kit_targets_below(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${dir}" NORMALIZE ours)
    if(NOT sources OR NOT ours)
      continue()
    endif()
    set(swapped)
    foreach(source IN LISTS sources)
      kit_windows_twin_of(${source} ${dir} twin)
      if(twin)
        list(APPEND swapped ${twin})
      else()
        list(APPEND swapped ${source})
      endif()
    endforeach()
    list(REMOVE_DUPLICATES swapped)
    set_property(TARGET ${target} PROPERTY SOURCES ${swapped})
  endforeach()
endfunction()

cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL kit_use_windows_twins)
