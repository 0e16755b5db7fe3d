# molvaro_fault_certificates(<dir>)
# Creates, once per build tree, the certificates of faulty servers that the
# client tests connect to (RSA 2048 keys beside them):
#   unknown-issuer.pem  for 127.0.0.1, self-signed, trusted by nobody
#   wrong-host.pem      for wrong-host.example only (the tests trust it)
#   expired.pem         for 127.0.0.1, valid only on 1 January 2020 (the tests trust it)
function(molvaro_fault_certificates dir)
    if(EXISTS "${dir}/expired.pem")
        return()
    endif()
    find_program(OPENSSL_PROGRAM openssl REQUIRED)
    file(MAKE_DIRECTORY "${dir}")
    macro(run_openssl)
        execute_process(COMMAND "${OPENSSL_PROGRAM}" ${ARGN} WORKING_DIRECTORY "${dir}"
                        RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE error)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "Could not create a test certificate: ${error}")
        endif()
    endmacro()
    run_openssl(req -x509 -newkey rsa:2048 -nodes -keyout unknown-issuer.key -out unknown-issuer.pem
                -days 3650 -subj "/CN=Unknown issuer" -addext "subjectAltName=IP:127.0.0.1,DNS:localhost")
    run_openssl(req -x509 -newkey rsa:2048 -nodes -keyout wrong-host.key -out wrong-host.pem
                -days 3650 -subj "/CN=wrong-host.example" -addext "subjectAltName=DNS:wrong-host.example")
    # "openssl req -x509" cannot date a certificate in the past; "openssl ca" can.
    file(WRITE "${dir}/expired.cnf" "[ca]\ndefault_ca = expired\n[expired]\ndatabase = index.txt\n"
        "new_certs_dir = .\nserial = serial\ndefault_md = sha256\npolicy = any\nunique_subject = no\n"
        "[any]\ncommonName = supplied\n[ext]\nsubjectAltName = IP:127.0.0.1,DNS:localhost\n")
    file(WRITE "${dir}/index.txt" "")
    file(WRITE "${dir}/serial" "01\n")
    run_openssl(req -new -newkey rsa:2048 -nodes -keyout expired.key -out expired.csr -subj "/CN=Expired")
    run_openssl(ca -batch -config expired.cnf -selfsign -keyfile expired.key -in expired.csr
                -out expired.pem -startdate 20200101000000Z -enddate 20200102000000Z -extensions ext -notext)
endfunction()
