# The web process's half of the page bridge is a module of its own
# (platform/webprocess). A program looks for it in the install folder below
# its prefix when installed, else in a folder beside itself: in the build
# tree, a link to the one module built. The program is given both names.
set(PELLOMAR_WEB_EXTENSIONS_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/pellomar/web-extensions)
set(PELLOMAR_WEB_EXTENSIONS_BESIDE web-extensions)
set(PELLOMAR_WEB_EXTENSIONS_BUILD_DIR ${CMAKE_BINARY_DIR}/${PELLOMAR_WEB_EXTENSIONS_BESIDE})

# For every program that shows pages through the client.
function(pellomar_bridge_extension_beside target)
  add_dependencies(${target} pellomar_bridge_extension)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E create_symlink ${PELLOMAR_WEB_EXTENSIONS_BUILD_DIR}
            $<TARGET_FILE_DIR:${target}>/${PELLOMAR_WEB_EXTENSIONS_BESIDE}
    VERBATIM)
endfunction()
