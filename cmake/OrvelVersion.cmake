# Writes the version of this build into OUTPUT_DIR: orvel_version.h for the programs, orvel_version.cmake
# for the package. At the tag v<BASE_VERSION> it is BASE_VERSION; between releases the commit is appended,
# BASE_VERSION+git<commits>.<hash>, so that a build says which sources it came from, and later builds sort
# after earlier ones; uncommitted changes add "dirty". Without git (a source archive) it is BASE_VERSION.
# Run at every build: the files are rewritten only when the version changes, so nothing else rebuilds.
#   cmake -DSOURCE_DIR=... -DBASE_VERSION=1.2.3 -DOUTPUT_DIR=... -P OrvelVersion.cmake

find_package(Git QUIET)

function(git_output var)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" ${ARGN}
        OUTPUT_VARIABLE out RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(failed)
        set(${var} "" PARENT_SCOPE)
    else()
        set(${var} "${out}" PARENT_SCOPE)
    endif()
endfunction()

function(write_if_changed path content)
    if(EXISTS "${path}")
        file(READ "${path}" old)
        if(old STREQUAL content)
            return()
        endif()
    endif()
    file(WRITE "${path}" "${content}")
endfunction()

set(version "${BASE_VERSION}")
if(GIT_FOUND)
    # Only the project's own repository counts, not one that a source archive was unpacked into.
    git_output(top rev-parse --show-toplevel)
    get_filename_component(source "${SOURCE_DIR}" REALPATH)
    if(top)
        get_filename_component(top "${top}" REALPATH)
    endif()
    if(top STREQUAL source)
        git_output(hash rev-parse --short=7 HEAD)
    endif()
endif()
if(hash)
    git_output(tag describe --exact-match --tags --match "v${BASE_VERSION}" HEAD)
    set(separator "+")
    if(NOT tag)
        git_output(commits rev-list --count HEAD)
        string(APPEND version "+git${commits}.${hash}")
        set(separator ".")
    endif()
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" diff --quiet HEAD --
        RESULT_VARIABLE changed OUTPUT_QUIET ERROR_QUIET)
    if(changed)
        string(APPEND version "${separator}dirty")
    endif()
endif()

file(MAKE_DIRECTORY "${OUTPUT_DIR}")
write_if_changed("${OUTPUT_DIR}/orvel_version.h" "#define ORVEL_VERSION \"${version}\"\n")
write_if_changed("${OUTPUT_DIR}/orvel_version.cmake" "set(ORVEL_VERSION \"${version}\")\n")
