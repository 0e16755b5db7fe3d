# molvaro_local_certificate(<dir>)
# Creates <dir>/localhost.pem and <dir>/localhost.key (RSA 2048, ten years,
# SAN 127.0.0.1 and localhost) unless they already exist, and sets
# MOLVARO_LOCAL_CERT / MOLVARO_LOCAL_KEY in the caller's scope.
function(molvaro_local_certificate dir)
    set(cert "${dir}/localhost.pem")
    set(key "${dir}/localhost.key")
    if(NOT EXISTS "${cert}" OR NOT EXISTS "${key}")
        find_program(OPENSSL_PROGRAM openssl REQUIRED)
        file(MAKE_DIRECTORY "${dir}")
        execute_process(
            COMMAND "${OPENSSL_PROGRAM}" req -x509 -newkey rsa:2048 -nodes
                    -keyout "${key}" -out "${cert}" -days 3650
                    -subj "/CN=Molvaro local sandbox"
                    -addext "subjectAltName=IP:127.0.0.1,DNS:localhost"
            RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE error)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "Could not create the local certificate: ${error}")
        endif()
    endif()
    set(MOLVARO_LOCAL_CERT "${cert}" PARENT_SCOPE)
    set(MOLVARO_LOCAL_KEY "${key}" PARENT_SCOPE)
endfunction()
