#pragma once

/** Facts of this build and the maker's addresses, fixed when the build is configured. */
namespace mirelka::appkit::buildFacts
{
/** Short commit id of the sources (seven hexadecimal digits); empty without version control. */
extern const char* const commit;
/** The configure time in UTC as the digits YYYYMMDDhhmmss. */
extern const long long builtAt;
/** Name of the machine that made the build. */
extern const char* const host;
/** Operating system the build is for ("Linux"). */
extern const char* const os;
/** Processor architecture the build is for ("x86_64"). */
extern const char* const arch;
/** Licence identifier of the program. */
extern const char* const licence;
/** The maker's web site, without a trailing "/". */
extern const char* const makerSite;
/** The maker's support page. */
extern const char* const supportPage;
} // namespace mirelka::appkit::buildFacts
