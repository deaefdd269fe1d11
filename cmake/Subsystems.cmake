# One static library per folder of src/. Sources are collected from the folder
# (recursively), so adding a file needs no edit here. A folder that holds no
# source yet gets an interface library, so dependents link the same way.
function(reelwright_add_subsystem name)
  set(dir ${CMAKE_SOURCE_DIR}/src/${name})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  set(target reelwright_${name})
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    set(scope INTERFACE)
  endif()
  foreach(dep IN LISTS ARGN)
    target_link_libraries(${target} ${scope} reelwright_${dep})
  endforeach()
  if(COMMAND reelwright_link_${name})
    cmake_language(CALL reelwright_link_${name} ${target} ${scope})
  endif()
endfunction()

# What each layer links beyond the layers below it.
function(reelwright_link_platform target scope)
  target_link_libraries(${target} ${scope} Qt6::Core Qt6::Gui Qt6::DBus
    Reelwright::icu_uc Reelwright::icu_i18n Reelwright::pugixml
    Reelwright::xcb Reelwright::xcb_randr Reelwright::xcb_shm Reelwright::xcb_xfixes Reelwright::xcb_damage
    Reelwright::xcb_xinput Reelwright::xcb_keysyms Reelwright::xcb_shape Reelwright::xcb_xtest
    Reelwright::x11 Reelwright::pulse Reelwright::pulse_simple Reelwright::curl
    Reelwright::secret Reelwright::v4l2
    Reelwright::avformat Reelwright::avcodec Reelwright::avutil Reelwright::swresample
    Reelwright::swscale Reelwright::x264 Reelwright::libyuv)
  # The colour conversion's plain loops are vectorized at -O3 (RelWithDebInfo
  # builds with -O2, where GCC leaves them as they are).
  set_source_files_properties(${CMAKE_SOURCE_DIR}/src/platform/media/BgrxToYuv.cpp TARGET_DIRECTORY ${target}
                              PROPERTIES COMPILE_OPTIONS -O3)
endfunction()
function(reelwright_link_shared target scope)
  target_link_libraries(${target} ${scope} Qt6::Widgets Qt6::Svg)
endfunction()
function(reelwright_link_app target scope)
  # Network: the local socket through which a second launch reaches the first.
  target_link_libraries(${target} ${scope} Qt6::Widgets Qt6::Network)
endfunction()
