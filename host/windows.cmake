# The Windows build of the host: the WebView2 shell, found at run time (nothing of WebView2 is
# linked), and Kelvora.exe, the desktop program of the Windows package, with the host's
# resources. Included by CMakeLists.txt in the cross build.

add_library(kelvora_host STATIC
  app/run.cpp
  platform/webview2/runtime.cpp
  platform/webview2/options.cpp
  platform/webview2/window.cpp
  platform/webview2/scheme.cpp
  platform/webview2/bridge.cpp
  platform/webview2/download.cpp)
target_compile_definitions(kelvora_host PUBLIC WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)
target_link_libraries(kelvora_host PUBLIC kelvora_core ole32 shell32 shlwapi comdlg32 user32 advapi32 bcrypt uuid)

# The graphical subsystem: no console window opens.
add_executable(Kelvora WIN32
  app/windows/desktop.cpp
  app/windows/bundled_service.cpp
  app/windows/portal_in_browser.cpp
  "${KELVORA_GENERATED}/kelvora.rc")
target_link_libraries(Kelvora PRIVATE kelvora_host kelvora_table_ui ws2_32)
set_source_files_properties("${KELVORA_GENERATED}/kelvora.rc" PROPERTIES OBJECT_DEPENDS "${KELVORA_ICON};${KELVORA_MANIFEST}")
add_dependencies(Kelvora kelvora_windows_resources)

# For the backend's checks under wine: the host over the fixture table, and the tests' own
# stand-in for the runtime's client DLL (tests/windows/standin_engine.cpp).
add_executable(kelvora-webview2-probe WIN32 app/main.cpp "${KELVORA_GENERATED}/kelvora.rc")
target_link_libraries(kelvora-webview2-probe PRIVATE kelvora_host kelvora_table_fixture)
add_dependencies(kelvora-webview2-probe kelvora_windows_resources)
add_library(kelvora-standin-engine SHARED tests/windows/standin_engine.cpp base/windows_text.cpp)
set_target_properties(kelvora-standin-engine PROPERTIES OUTPUT_NAME EmbeddedBrowserWebView PREFIX "")
target_include_directories(kelvora-standin-engine PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
target_compile_definitions(kelvora-standin-engine PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX)
target_link_libraries(kelvora-standin-engine PRIVATE nlohmann_json::nlohmann_json ole32 uuid)
target_link_options(kelvora-standin-engine PRIVATE -static -static-libgcc -static-libstdc++)
