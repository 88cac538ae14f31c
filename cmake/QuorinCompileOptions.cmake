# Warnings and optimisation shared by every target of the project. A release
# build optimises at -O3, or at the level a target names in its property
# QUORIN_OPTIMIZE (the test programs: see tests/CMakeLists.txt); the option
# comes after CMake's own -O3, so it is the one that counts.
add_library(quorin_options INTERFACE)
set(quorin_level "$<TARGET_PROPERTY:QUORIN_OPTIMIZE>")
target_compile_options(quorin_options INTERFACE
  -Wall -Wextra -Wno-unused-parameter
  $<$<CONFIG:Release>:$<IF:$<BOOL:${quorin_level}>,${quorin_level},-O3>>
)
target_compile_definitions(quorin_options INTERFACE QT_NO_KEYWORDS)

if(QUORIN_SANITIZE STREQUAL "address")
  # Every undefined-behaviour check, the dynamic-type (vptr), null and
  # alignment ones among them, in every target: scripts/build makes this tree
  # with clang, for which the dynamic-type check costs no measurable compile
  # time. Under GCC the check doubles the test programs' compile time, so
  # there a target whose property QUORIN_TEST_SOURCES is set (the test
  # programs, their precompiled headers and support libraries:
  # tests/CMakeLists.txt) leaves it out. (The option must follow
  # -fsanitize=undefined, which would turn the check on again.)
  target_compile_options(quorin_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<BOOL:$<TARGET_PROPERTY:QUORIN_TEST_SOURCES>>>:-fno-sanitize=vptr>)
  target_link_options(quorin_options INTERFACE -fsanitize=address,undefined)
  # Code asks for the sanitizer by these names: GCC and clang name it apart.
  target_compile_definitions(quorin_options INTERFACE QUORIN_ADDRESS_SANITIZER)
elseif(QUORIN_SANITIZE STREQUAL "thread")
  target_compile_definitions(quorin_options INTERFACE QUORIN_THREAD_SANITIZER)
  target_compile_options(quorin_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(quorin_options INTERFACE -fsanitize=thread)
elseif(NOT QUORIN_SANITIZE STREQUAL "")
  message(FATAL_ERROR "QUORIN_SANITIZE must be address, thread or empty")
endif()

# mold links the large test programs many times faster than the default
# linker; without it the default one is used.
find_program(QUORIN_MOLD mold)
if(QUORIN_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

# In a unity batch each source is an included file, so GCC warns about every
# class that holds a type of its file's anonymous namespace.
if(QUORIN_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(quorin_options INTERFACE -Wno-subobject-linkage)
endif()
