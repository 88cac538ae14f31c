# Warnings and optimisation shared by every target of the project.
add_library(quorin_options INTERFACE)
target_compile_options(quorin_options INTERFACE
  -Wall -Wextra -Wno-unused-parameter
  $<$<CONFIG:Release>:-O3>
)
target_compile_definitions(quorin_options INTERFACE QT_NO_KEYWORDS)

if(QUORIN_SANITIZE STREQUAL "address")
  target_compile_options(quorin_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_link_options(quorin_options INTERFACE -fsanitize=address,undefined)
elseif(QUORIN_SANITIZE STREQUAL "thread")
  target_compile_options(quorin_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(quorin_options INTERFACE -fsanitize=thread)
elseif(NOT QUORIN_SANITIZE STREQUAL "")
  message(FATAL_ERROR "QUORIN_SANITIZE must be address, thread or empty")
endif()
