// What the tests of dravix sync share: a private folder that is the
// current directory and HOME (with a ~/.netrc for the server), a calendar
// made in code, and curl as the second client of the server.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_runner.h"
#include "datetime/test_env.h"
#include "format/calfile.h"
#include "format/file_env.h"
#include "model/calendar.h"
#include "support/radicale_server.h"
#include "support/shell_output.h"

// A proxy script of this folder, with its arguments, started in front of a
// server: it prints its port and process id. Stopped when the object goes.
class proxy_c {
public:
    explicit proxy_c(const std::string& script_and_arguments)
    {
        const std::string folder = std::string(DRAVIX_TEST_DATA) + "/../sync/";
        out_ = ::popen(("exec /usr/bin/python3 " + folder + script_and_arguments).c_str(), "r");
        if (out_ && std::fscanf(out_, "%d %d", &port_, &pid_) != 2)
            port_ = 0;
    }
    ~proxy_c()
    {
        if (pid_ > 0)
            ::kill(pid_, SIGTERM);
        if (out_)
            ::pclose(out_);
    }
    proxy_c(const proxy_c&) = delete;
    proxy_c& operator=(const proxy_c&) = delete;
    int port() const { return port_; }

private:
    FILE* out_ = nullptr;
    int port_ = 0;
    pid_t pid_ = -1;
};

class sync_test_c : public temp_folder_test {
protected:
    void SetUp() override
    {
        temp_folder_test::SetUp();
        cli_provide_sync(cmd_sync);
        set_tz("UTC");
        const char* home = std::getenv("HOME");
        old_home_ = home ? home : "";
        setenv("HOME", std::filesystem::current_path().c_str(), 1);
        netrc(radicale_server_t::password);
    }
    void TearDown() override
    {
        setenv("HOME", old_home_.c_str(), 1);
        temp_folder_test::TearDown();
    }

    // ~/.netrc with this password for the user at 127.0.0.1.
    static void netrc(const std::string& password)
    {
        put_file(".netrc",
                 std::string("machine 127.0.0.1 login ") + radicale_server_t::user + " password " + password + "\n");
        ::chmod(".netrc", 0600);
    }

    // curl as the second client, with the server's login; the HTTP status
    // follows the body on a line of its own.
    static std::string curl(const std::string& args)
    {
        return shell_output(std::string("curl -s -k -u ") + radicale_server_t::user + ':' +
                            radicale_server_t::password + " -w '\\n%{http_code}' " + args);
    }
    // PUT of an event through curl; whether the server took it.
    static bool put_event(const std::string& url, const std::string& uid, const std::string& start,
                          const std::string& summary)
    {
        put_file("put.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Second client//EN\r\nBEGIN:VEVENT\r\nUID:" +
                                uid + "\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:" + start +
                                "\r\nDURATION:PT1H\r\nSUMMARY:" + summary + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
        const std::string out = curl("-X PUT -H 'Content-Type: text/calendar' --data-binary @put.ics '" + url + "'");
        return out.substr(out.rfind('\n') + 1).starts_with("20");
    }

    // The hrefs and ETags of a collection (PROPFIND, depth 1), by href,
    // the collection itself left out.
    static std::map<std::string, std::string> etags(const std::string& collection)
    {
        put_file("propfind.xml",
                 "<?xml version=\"1.0\"?><d:propfind xmlns:d=\"DAV:\"><d:prop><d:getetag/></d:prop></d:propfind>");
        const std::string xml = curl("-X PROPFIND -H 'Depth: 1' --data-binary @propfind.xml '" + collection + "'");
        std::map<std::string, std::string> found;
        const std::string path = collection.substr(collection.find('/', 8));
        for (std::size_t at = xml.find("href>"); at != std::string::npos; at = xml.find("href>", at + 1)) {
            if (at > 0 && xml[at - 1] == '/')
                continue;  // </href>
            const std::size_t start = at + 5, end = xml.find('<', start);
            const std::string href = xml.substr(start, end - start);
            const std::size_t tag = xml.find("getetag>", end);
            if (href == path || tag == std::string::npos)
                continue;
            const std::size_t tag_end = xml.find('<', tag + 8);
            std::string etag = xml.substr(tag + 8, tag_end - tag - 8);
            for (std::size_t q; (q = etag.find("&quot;")) != std::string::npos;)
                etag.replace(q, 6, "\"");
            found[href] = etag;
        }
        return found;
    }
    // The iCalendar data of every event (calendar-query REPORT), as one text.
    static std::string report(const std::string& collection)
    {
        put_file("report.xml",
                 "<?xml version=\"1.0\"?><c:calendar-query xmlns:d=\"DAV:\" "
                 "xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:prop><d:getetag/><c:calendar-data/></d:prop>"
                 "<c:filter><c:comp-filter name=\"VCALENDAR\"><c:comp-filter name=\"VEVENT\"/></c:comp-filter>"
                 "</c:filter></c:calendar-query>");
        return curl("-X REPORT -H 'Depth: 1' -H 'Content-Type: application/xml' --data-binary @report.xml '" +
                    collection + "'");
    }

    // A calendar "work.dvx" of one-time appointments: summary, start.
    static void make_calendar(const std::vector<std::pair<std::string, std::time_t>>& appointments)
    {
        calendar_c book("Work", false);
        for (const auto& [summary, start] : appointments)
            add(book, summary, start);
        std::string error;
        ASSERT_EQ(write_book_file("work.dvx", book, false, error), 0) << error;
    }
    static void add(calendar_c& book, const std::string& summary, std::time_t start)
    {
        auto r = std::make_unique<one_time_appointment_c>(false);
        r->set_created(local_moment(2024, 1, 1, 12));
        r->set_start(start);
        r->set_duration(3600);
        r->set_summary(summary);
        book.onetime.add(std::move(r));
    }

    static run_result sync() { return run({"sync", "work.dvx"}); }
    static run_result list() { return run({"list", "work.dvx", "--from", "2024/03/01", "--to", "2024/03/31"}); }

private:
    std::string old_home_;
};
