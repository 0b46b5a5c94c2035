# Compile options shared by every target of the product's own code.
#
# The engine's numbers must be reproducible from one build to the next, so no
# fast-math and no fused multiply-add contraction.
add_library(velkhorn_flags INTERFACE)
# -Wshadow=local (a local hiding another local) is GCC's alone; clang's -Wshadow
# also flags locals hiding members and globals, so clang goes without.
target_compile_options(velkhorn_flags INTERFACE
    -ffp-contract=off
    -fno-fast-math
    -Wall -Wextra -Wno-unused-parameter
    $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>)
target_link_libraries(velkhorn_flags INTERFACE velkhorn_sanitizer_flags)

# The same floating-point rules for JUCE's own sources.
add_library(velkhorn_fp_flags INTERFACE)
target_compile_options(velkhorn_fp_flags INTERFACE -ffp-contract=off -fno-fast-math)
if(VELKHORN_SANITIZE_JUCE)
    target_link_libraries(velkhorn_fp_flags INTERFACE velkhorn_sanitizer_flags)
endif()

# Collects the sources of one folder, or of the listed subfolders of it, so a
# new file needs no CMake edit.
function(velkhorn_glob_sources out_var)
    set(_folders ${ARGN})
    if(NOT _folders)
        set(_folders .)
    endif()
    set(_patterns "")
    foreach(_folder IN LISTS _folders)
        cmake_path(ABSOLUTE_PATH _folder BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
        list(APPEND _patterns "${_folder}/*.cpp" "${_folder}/*.h")
    endforeach()
    file(GLOB _sources CONFIGURE_DEPENDS ${_patterns})
    set(${out_var} ${_sources} PARENT_SCOPE)
endfunction()

# One static library of the product from the sources of the current folder:
#   velkhorn_add_folder_library(<name> [<libraries>...] [FOLDERS <subfolder>...])
# FOLDERS names the folders, relative to the current one, whose sources make up
# the library ("." is the current folder itself, the default when none is given).
function(velkhorn_add_folder_library name)
    cmake_parse_arguments(PARSE_ARGV 1 _arg "" "" "FOLDERS")
    velkhorn_glob_sources(_sources ${_arg_FOLDERS})
    list(FILTER _sources INCLUDE REGEX "\\.cpp$")
    if(_sources)
        velkhorn_glob_sources(_all ${_arg_FOLDERS})
        add_library(${name} STATIC ${_all})
        set_target_properties(${name} PROPERTIES
            CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
        target_link_libraries(${name} PRIVATE velkhorn_flags)
        target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
        set(_scope PUBLIC)
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}")
        set(_scope INTERFACE)
    endif()
    target_link_libraries(${name} ${_scope} ${_arg_UNPARSED_ARGUMENTS})
endfunction()
