# Vector extensions are chosen explicitly (never -march=native) so that every
# build machine produces the same code.  Multiplies and adds are never fused:
# the double-precision filters are defined with separate roundings.
set(ZELK_ARCH_FLAGS -mavx2 -mbmi -mbmi2 -msse4.1 -mssse3 -mno-fma -ffp-contract=off)
add_compile_options(${ZELK_ARCH_FLAGS} -Wall -Wextra)

if(ZELK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(ZELK_PROFILING)
  add_compile_definitions(ZELK_PROFILING=1)
endif()
