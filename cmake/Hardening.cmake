# Debian's hardening flags for every target: those `dpkg-buildflags` gives with all hardening
# features on (DEB_BUILD_MAINT_OPTIONS=hardening=+all), less the optimisation, debugging and
# path-mapping flags the build type chooses itself. Without dpkg-buildflags (dpkg-dev), the
# flags it gives on Debian 12.
find_program(KX_DPKG_BUILDFLAGS dpkg-buildflags)
set(kx_harden_compile -Wdate-time -D_FORTIFY_SOURCE=2 -fstack-protector-strong -Wformat
                      -Werror=format-security)
set(kx_harden_link -Wl,-z,relro -Wl,-z,now)
if(KX_DPKG_BUILDFLAGS)
  set(kx_harden_compile)
  set(kx_harden_link)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${KX_DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE kx_flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE kx_status)
    if(NOT kx_status EQUAL 0)
      message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
    endif()
    separate_arguments(kx_flags UNIX_COMMAND "${kx_flags}")
    list(FILTER kx_flags EXCLUDE REGEX "^-O|^-g|^-ffile-prefix-map=|^-fdebug-prefix-map=")
    if(kind STREQUAL "LDFLAGS")
      list(APPEND kx_harden_link ${kx_flags})
    else()
      list(APPEND kx_harden_compile ${kx_flags})
    endif()
  endforeach()
endif()
# Debian 12's dpkg-buildflags predates a protection its compiler has, which later releases
# turn on by default: probing of large stack allocations, so that the stack cannot be made to
# jump over its guard page. (Control-flow enforcement, -fcf-protection, is left out: Debian
# 12's C library start files carry no marks for it, so no program linked here can have it.)
include(CheckCXXCompilerFlag)
foreach(flag -fstack-clash-protection)
  string(MAKE_C_IDENTIFIER "KX_HAS${flag}" kx_has)
  check_cxx_compiler_flag(${flag} ${kx_has})
  if(${kx_has})
    list(APPEND kx_harden_compile ${flag})
  endif()
endforeach()
list(REMOVE_DUPLICATES kx_harden_compile)
add_compile_options(${kx_harden_compile})
add_link_options(${kx_harden_link})
# Position-independent executables, so that the programs load at a random address.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()
message(STATUS "Hardening: ${kx_harden_compile} ${kx_harden_link} -fPIE -pie")
