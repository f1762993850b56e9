# The hardening flags of Debian's dpkg-buildflags (fortify, stack protector,
# relro and bind-now; gcc builds PIE by default there), so that every binary
# is built as a Debian package's would be. Optimisation, debug information and
# the file-prefix map stay the build type's: only the hardening is taken.
# Off for sanitizer and fuzz builds and for Debug (fortify needs -O).
set(_hardening_default ON)
if(NOT DADUZO_SANITIZE STREQUAL "" OR DADUZO_FUZZ OR CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(_hardening_default OFF)
endif()
option(DADUZO_HARDENING "Build with the hardening flags of dpkg-buildflags" ${_hardening_default})

if(DADUZO_HARDENING)
  find_program(DPKG_BUILDFLAGS dpkg-buildflags)
  if(NOT DPKG_BUILDFLAGS)
    message(FATAL_ERROR "DADUZO_HARDENING needs dpkg-buildflags (package dpkg-dev), "
                        "or configure with -DDADUZO_HARDENING=OFF")
  endif()
  set(_hardening_flags)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(g|O.*|ffile-prefix-map=.*|fdebug-prefix-map=.*)$")
    if(kind STREQUAL "LDFLAGS")
      add_link_options(${flags})
    else()
      add_compile_options(${flags})
    endif()
    list(APPEND _hardening_flags ${flags})
  endforeach()
  message(STATUS "Hardening flags from dpkg-buildflags: ${_hardening_flags}")
endif()
