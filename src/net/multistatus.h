// The WebDAV multistatus answer (RFC 4918) of a PROPFIND or REPORT, read
// through libxml2 as hostile input: no network access, no DTD (an answer
// that declares one is refused, so no entity is ever expanded), libxml2's
// limits on depth kept, the size bounded by the caller's answer limit, and
// read a response at a time, so that what it holds beside the answer is
// about what it gives.
// Also where its hrefs point: every href is resolved against the
// collection's URL to an absolute path on the same server.
#pragma once

#include <string>
#include <vector>

// An http or https URL split into "scheme://host[:port]" and its path
// (without query or fragment; "/" when it has none).
struct dav_location_t {
    std::string origin;
    std::string path;
};
int dav_location_of(const std::string& url, dav_location_t& out);

// The absolute path of href, which is a path, a full URL on the
// collection's server (host in any case, the scheme's own port named or
// left out), or a name inside the collection; "" when it is
// none of these (another server, spaces, control characters, a query).
// Percent-encoding is kept as given.
std::string dav_path_of_href(const dav_location_t& collection, const std::string& href);

// Whether two paths name the same resource, told apart neither by
// percent-encoding nor by a trailing '/'.
bool dav_same_path(const std::string& a, const std::string& b);
// The form of path that dav_same_path compares: a key for the resource.
std::string dav_path_key(const std::string& path);

// One <response>, from those of its propstats whose status is 2xx.
struct dav_response_t {
    std::string path;  // resolved through dav_path_of_href
    bool collection = false, calendar = false;
    std::string etag, data, ctag, sync_token;
    bool gone = false;       // a member removed since the sync-token asked about (its own status 404)
    bool truncated = false;  // the collection itself with status 507: more changes follow the new token
};

// The responses of body; responses whose href lies elsewhere, or whose own
// status is a failure, are left out. -1 when body is no multistatus.
// sync_token: the answer of a sync-collection REPORT (RFC 6578); it gets
// the collection's new token, and responses whose own status is 404 or 507
// are kept, marked gone or truncated.
int read_multistatus(const std::string& body, const dav_location_t& collection, std::vector<dav_response_t>& out,
                     std::string* sync_token = nullptr);
