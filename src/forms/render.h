// The HTML of the page's fragments: one per shown form, and the open
// message boxes. Every text goes through htmlEscape; geometry travels in
// data attributes (pixels) that the page's script applies.
#pragma once

#include <string>
#include <vector>

namespace qyx::forms {

class Form;
struct PageBox;

std::string renderForm(const Form& form);
std::string renderBoxes(const std::vector<PageBox>& boxes);

// A caption without its access-key markers: "&View" shows as "View", "&&"
// as "&".
std::string accessText(const std::string& caption);

}  // namespace qyx::forms
