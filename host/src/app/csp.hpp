// The content security policy sent with every response of the app scheme.
#pragma once

#include <string>
#include <vector>

namespace velmora::host {

// Outside hosts the UI may reach; configuration, fixed at build time (see host/CMakeLists.txt).
struct CspHosts {
  std::string site_domain;         // product web site: https://*.{site_domain}
  std::string api_host;            // service API: https://{api_host} and https://api.{api_host}
  std::string google_apis_domain;  // https://*.{google_apis_domain}
  std::string avatar_api_host;     // streaming-avatar service API: https://{avatar_api_host}
  std::string media_domain;        // real-time media: https and wss to *.{media_domain}
  std::vector<std::string> avatar_vendor_domains;  // https and wss to *.{each}
};

// The hosts this build was configured with.
CspHosts configured_csp_hosts();

std::string content_security_policy(const CspHosts& hosts);

}  // namespace velmora::host
