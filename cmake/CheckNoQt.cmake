# Fails the configure step when a target links anything from Qt, directly or
# through an interface library.
function(daduzo_check_no_qt target)
  get_target_property(libs ${target} LINK_LIBRARIES)
  get_target_property(ilibs ${target} INTERFACE_LINK_LIBRARIES)
  foreach(lib IN LISTS libs ilibs)
    if(lib MATCHES "Qt[0-9]*::|Qt[0-9]*Core|Qt[0-9]*Widgets")
      message(FATAL_ERROR "${target} must not link Qt (found ${lib})")
    endif()
  endforeach()
endfunction()
