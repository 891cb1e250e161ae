# Drawing node kinds: sprites, batches, labels, particle systems, scroll view, progress bar,
# timeline trees, the scene renderer and screen capture. Timeline files are JSON (Jansson).
pkg_check_modules(SPARKLE_NODES_DEPS REQUIRED IMPORTED_TARGET jansson)

target_sources(engine PRIVATE
    RenderServices.cpp
    SceneRenderer.cpp
    Sprite.cpp
    SpriteBatch.cpp
    Label.cpp
    ParticleConfig.cpp
    ParticleSystem.cpp
    ScrollView.cpp
    ProgressBar.cpp
    Timeline.cpp
    MenuItemImage.cpp
    ScreenCapture.cpp)
target_link_libraries(engine PUBLIC PkgConfig::SPARKLE_NODES_DEPS)
