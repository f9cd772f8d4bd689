# Every dependency comes from Debian's packages.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenMP REQUIRED COMPONENTS CXX)
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
find_package(cereal REQUIRED)
find_package(RapidJSON REQUIRED)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(QRCODEGEN REQUIRED IMPORTED_TARGET qrcodegencpp)

# The synthetic-view renderer: a GLFW window with an OpenGL 3.3 core context.
# Both are linked as shared system libraries; the GL entry points are loaded
# through GLFW by a glad loader that ObjectTracker/ generates into the build
# tree.
set(OpenGL_GL_PREFERENCE GLVND)
find_package(OpenGL REQUIRED)
find_package(glfw3 3.3 REQUIRED)
find_program(ZELK_GLAD_EXECUTABLE NAMES glad REQUIRED
             DOC "glad 2 loader generator (Debian package python3-glad)")
