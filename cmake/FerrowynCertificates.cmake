# ferrowyn_built_in_certificates_source(<variable>)
#   The adapter library's six built-in certificates as a generated source file. By default
#   ferrowyn-test-certificates (host/tools) makes the project's test chain;
#   FERROWYN_MODEL_CERTIFICATES names six DER files to embed instead, in the order model
#   certificate A, B, C, intermediate CA X, Y, issuing CA P.
# ferrowyn_test_credentials_source(<variable>)
#   The simulated bridge's test credentials (model keys and the test chain with its root).
set(FERROWYN_MODEL_CERTIFICATES "" CACHE STRING
    "Six DER certificate files for the adapter library (model A;B;C;intermediate X;Y;issuing P); default: the test chain")

function(ferrowyn_built_in_certificates_source variable)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/generated)
  set(source ${generated}/BuiltInCertificates.cpp)
  list(LENGTH FERROWYN_MODEL_CERTIFICATES count)
  if(count EQUAL 0)
    set(files "")
  elseif(count EQUAL 6)
    set(files ${FERROWYN_MODEL_CERTIFICATES})
  else()
    message(FATAL_ERROR "FERROWYN_MODEL_CERTIFICATES names ${count} files; it takes six")
  endif()
  add_custom_command(
    OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}
    COMMAND ferrowyn-test-certificates embed-adapter ${source} ${files}
    DEPENDS ferrowyn-test-certificates ${files}
    COMMENT "Embedding the model certificate chains in the adapter library"
    VERBATIM)
  set(${variable} ${source} PARENT_SCOPE)
endfunction()

function(ferrowyn_test_credentials_source variable)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/generated)
  set(source ${generated}/TestCredentialData.cpp)
  add_custom_command(
    OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}
    COMMAND ferrowyn-test-certificates embed-bridge ${source}
    DEPENDS ferrowyn-test-certificates
    COMMENT "Making the simulated bridge's test credentials"
    VERBATIM)
  set(${variable} ${source} PARENT_SCOPE)
endfunction()
