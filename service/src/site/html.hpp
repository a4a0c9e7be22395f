#pragma once

#include <string>
#include <string_view>

// Plain server-rendered pages of the local web site. Every value that reaches a page goes
// through escape().
namespace velmora::service::site::html {

std::string escape(std::string_view text);

// A whole document with the site's frame, heading and navigation.
std::string page(std::string_view title, std::string_view body_html);

}  // namespace velmora::service::site::html
