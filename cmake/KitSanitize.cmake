# KIT_SANITIZE: everything in this build folder with AddressSanitizer and UndefinedBehaviorSanitizer; the first
# report ends the program with an error, so a test that meets one fails.
# KIT_FUZZ: also the fuzz targets under fuzz/ (clang only), and coverage feedback for them in all our code.
option(KIT_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(KIT_FUZZ "Build the libFuzzer targets under fuzz/ (clang; implies KIT_SANITIZE)" OFF)

if(KIT_SANITIZE OR KIT_FUZZ)
  set(kit_sanitizer_flags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${kit_sanitizer_flags})
  add_link_options(${kit_sanitizer_flags})
endif()

if(KIT_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KIT_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
