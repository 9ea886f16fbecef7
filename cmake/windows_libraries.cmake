# The libraries of the Windows build, as the targets the Linux build gets from find_package and
# pkg-config. They are static libraries built by scripts/windows-libraries.sh into
# KIOSDECK_WINDOWS_PREFIX; the header-only ones are Debian's headers linked into its include folder.
if(NOT KIOSDECK_WINDOWS_PREFIX)
  message(FATAL_ERROR "KIOSDECK_WINDOWS_PREFIX must name the folder of the Windows libraries")
endif()
set(win_include ${KIOSDECK_WINDOWS_PREFIX}/include)
set(win_lib ${KIOSDECK_WINDOWS_PREFIX}/lib)

# Windows 10 interfaces; no min/max macros, nor GDI's (its ERROR would clash with the log levels);
# one self-contained executable.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 NOMINMAX WIN32_LEAN_AND_MEAN NOGDI)
add_link_options(-static -static-libgcc -static-libstdc++)
# The C library's thread-safe time conversions under their POSIX names: MinGW-w64 declares
# localtime_r and gmtime_r when asked, and calls timegm _mkgmtime.
add_compile_definitions(_POSIX_THREAD_SAFE_FUNCTIONS=200112L timegm=_mkgmtime)
# Windows' own libraries, after everything else on every link line.
set(CMAKE_CXX_STANDARD_LIBRARIES
  "-lws2_32 -lmswsock -lcrypt32 -lbcrypt -ladvapi32 -lwinmm -lshell32 -lole32 -luuid -luser32 -lkernel32")
set(CMAKE_C_STANDARD_LIBRARIES "${CMAKE_CXX_STANDARD_LIBRARIES}")

function(kd_windows_library target file)
  if(NOT EXISTS ${win_lib}/${file})
    message(FATAL_ERROR "${win_lib}/${file} is missing: run scripts/windows-libraries.sh")
  endif()
  add_library(${target} STATIC IMPORTED)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${win_lib}/${file}
    INTERFACE_INCLUDE_DIRECTORIES ${win_include} INTERFACE_LINK_LIBRARIES "${ARGN}")
endfunction()

function(kd_windows_headers target)
  add_library(${target} INTERFACE IMPORTED)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${win_include}
    INTERFACE_COMPILE_DEFINITIONS "${ARGN}")
endfunction()

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
kd_windows_library(ZLIB::ZLIB libz.a)
kd_windows_library(OpenSSL::Crypto libcrypto.a ws2_32 crypt32 bcrypt)
kd_windows_library(OpenSSL::SSL libssl.a OpenSSL::Crypto)
kd_windows_library(CURL::libcurl libcurl.a OpenSSL::SSL OpenSSL::Crypto ZLIB::ZLIB ws2_32 crypt32 bcrypt)
set_property(TARGET CURL::libcurl APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB)
kd_windows_library(SQLite::SQLite3 libsqlite3.a)
kd_windows_library(PkgConfig::RE2 libre2.a Threads::Threads)
kd_windows_library(PkgConfig::LIBZIP libzip.a ZLIB::ZLIB bcrypt advapi32)
kd_windows_library(PkgConfig::PUGIXML libpugixml.a)
kd_windows_library(PkgConfig::XLSXWRITER libxlsxwriter.a ZLIB::ZLIB)
kd_windows_headers(Boost::boost)
kd_windows_headers(nlohmann_json::nlohmann_json)
kd_windows_headers(fmt::fmt FMT_HEADER_ONLY)
if(KIOSDECK_TESTS)
  kd_windows_library(GTest::gtest libgtest.a Threads::Threads)
  kd_windows_library(GTest::gtest_main libgtest_main.a GTest::gtest)
  kd_windows_library(GTest::gmock libgmock.a GTest::gtest)
endif()

# find_file looks only inside the Windows prefix in a cross build; the page's chart library is
# Debian's, whatever the target.
if(EXISTS /usr/share/javascript/chart.js/chart.min.js)
  set(KIOSDECK_CHART_JS /usr/share/javascript/chart.js/chart.min.js CACHE FILEPATH "")
endif()
