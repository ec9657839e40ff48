// A self-signed certificate for 127.0.0.1 (and no other name), made by
// Debian's openssl in a folder of its own that goes with the object.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/shell_output.h"

class self_signed_cert_t {
public:
    self_signed_cert_t()
    {
        char tmpl[] = "/tmp/dravix-cert-XXXXXX";
        if (!mkdtemp(tmpl))
            return;
        dir_ = tmpl;
        const std::string command =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
            "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
            key() + "' -out '" + cert() + "' 2>&1";
        int status = -1;
        output_ = shell_output(command, &status);
        made_ = status == 0;
    }
    ~self_signed_cert_t()
    {
        if (!dir_.empty())
            std::filesystem::remove_all(dir_);
    }
    self_signed_cert_t(const self_signed_cert_t&) = delete;
    self_signed_cert_t& operator=(const self_signed_cert_t&) = delete;

    bool made() const { return made_; }
    const std::string& output() const { return output_; }  // what openssl said
    std::string cert() const { return dir_ + "/cert.pem"; }
    std::string key() const { return dir_ + "/key.pem"; }

private:
    std::string dir_;
    std::string output_;
    bool made_ = false;
};
