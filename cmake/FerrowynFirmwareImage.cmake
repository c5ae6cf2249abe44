# ferrowyn_firmware_image_source(<variable>)
#
# The firmware image the driver library embeds as resource "BINARY" 110. By default the
# build makes it with ferrowyn-firmware-image (host/tools) for the simulated bridge as it
# comes: its chip id, its USB vendor and product ids and its firmware version, 143,344
# bytes. FERROWYN_FIRMWARE_IMAGE names an image file to embed instead (a device maker's).
# Either way the image is turned into a generated source file, whose path is set in
# <variable> for the library that embeds it.
set(FERROWYN_FIRMWARE_IMAGE "" CACHE FILEPATH "Firmware image to embed in the driver library (default: made by the build)")

function(ferrowyn_firmware_image_source variable)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/generated)
  set(source ${generated}/EmbeddedFirmwareImage.cpp)
  if(FERROWYN_FIRMWARE_IMAGE)
    set(image ${FERROWYN_FIRMWARE_IMAGE})
  else()
    set(image ${generated}/FW.BIN)
    add_custom_command(
      OUTPUT ${image}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}
      COMMAND ferrowyn-firmware-image image ${image}
      DEPENDS ferrowyn-firmware-image
      COMMENT "Making the firmware image for the simulated bridge"
      VERBATIM)
  endif()
  add_custom_command(
    OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}
    COMMAND ferrowyn-firmware-image embed ${image} ${source}
    DEPENDS ferrowyn-firmware-image ${image}
    COMMENT "Embedding the firmware image in the driver library"
    VERBATIM)
  set(${variable} ${source} PARENT_SCOPE)
endfunction()
