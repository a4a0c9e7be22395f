#include "app/csp.hpp"

#include <sstream>

namespace velmora::host {

CspHosts configured_csp_hosts() {
  CspHosts hosts{VELMORA_CSP_SITE_DOMAIN,        VELMORA_CSP_API_HOST,
                 VELMORA_CSP_GOOGLE_APIS_DOMAIN, VELMORA_CSP_AVATAR_API_HOST,
                 VELMORA_CSP_MEDIA_DOMAIN,       {}};
  // The CMake list arrives joined with commas.
  std::istringstream vendors(VELMORA_CSP_AVATAR_VENDOR_DOMAINS);
  for (std::string domain; std::getline(vendors, domain, ',');) {
    if (!domain.empty()) hosts.avatar_vendor_domains.push_back(domain);
  }
  return hosts;
}

std::string content_security_policy(const CspHosts& h) {
  // The bridge travels over script messages, not fetch, so connect-src needs no origin of
  // its own for it; scripts the host injects are user scripts, outside the page's policy.
  std::string connect = "'self' data: blob: http://localhost:* ws://localhost:*";
  connect += " https://*." + h.site_domain;
  connect += " https://" + h.api_host + " https://api." + h.api_host;
  connect += " https://*." + h.google_apis_domain;
  connect += " https://" + h.avatar_api_host;
  connect += " https://*." + h.media_domain + " wss://*." + h.media_domain;
  for (const auto& d : h.avatar_vendor_domains) connect += " https://*." + d + " wss://*." + d;

  return "default-src 'self'; connect-src " + connect +
         "; font-src 'self' data:"
         "; img-src 'self' data: blob: https: http://localhost:*"
         "; media-src 'self' data: blob:"
         "; script-src 'self' 'wasm-unsafe-eval'"
         "; style-src 'self' 'unsafe-inline'"
         "; worker-src 'self' blob:";
}

}  // namespace velmora::host
