# The tests that run under Wine in the Windows build (scripts/test-windows.sh): the platform
# layer's Windows side, and the program's parts whose code paths differ by system or rest on the
# libraries built for Windows. Browser tests need a Windows Chrome and are not here.
find_package(Threads REQUIRED)
add_library(kd_testsupport STATIC
  support/temp_dir.cpp support/web_client.cpp
  fakes/fake_http_server.cpp fakes/fake_tls.cpp fakes/test_pki.cpp
  fakes/shopee_seller_fake.cpp fakes/bukalapak_fake.cpp fakes/tokopedia_gql_fake.cpp)
target_include_directories(kd_testsupport PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(kd_testsupport PUBLIC PkgConfig::RE2 GTest::gtest Boost::boost nlohmann_json::nlohmann_json
  fmt::fmt OpenSSL::SSL OpenSSL::Crypto Threads::Threads)

set(windows_unit_tests
  encryption_cipher_test encryption_rijndael_test encryption_text_test
  pcookies_file_test pcookies_stream_test
  database_profile_model_test database_setting_model_test
  configs_config_test prettylog_log_test
  httpserver_parsing_test httpserver_server_test
  webhandlers_websocket_test webhandlers_broadcast_timer_test
  spreadsheet_reader_test spreadsheet_writer_test spreadsheet_cell_text_test ziparchive_archive_test
  crawler_check_test crawler_shopee_test crawler_bukalapak_test crawler_tokopedia_test crawler_tls_test)
foreach(stem ${windows_unit_tests})
  kd_add_test_file(${CMAKE_CURRENT_SOURCE_DIR}/unit/${stem}.cpp)
endforeach()

add_executable(platform_windows_test windows/platform_windows_test.cpp)
target_link_libraries(platform_windows_test PRIVATE kiosdeck_platform kd_testsupport GTest::gtest)
add_test(NAME platform_windows_test COMMAND platform_windows_test)
set_tests_properties(platform_windows_test PROPERTIES TIMEOUT 300)

# Plays the Shopee seller centre for the program's end-to-end run and writes the profile's
# session file; see windows/program_under_wine.test.mjs.
add_executable(windows_program_fixture windows/program_fixture.cpp)
target_link_libraries(windows_program_fixture PRIVATE kiosdeck_pcookies kd_testsupport)

# Raises the console-closing event in the program for the same end-to-end run; see
# windows/console_close.cpp.
add_executable(windows_console_close windows/console_close.cpp)
target_link_libraries(windows_console_close PRIVATE kiosdeck_platform)
