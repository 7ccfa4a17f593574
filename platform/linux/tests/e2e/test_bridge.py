"""The browser bridge: a real HTTP client with the pairing code read from
the page reports a tab and is answered; a request from a web page's origin
is refused."""

from e2e_case import ProgramTest
from e2e_program import bridge_request

TASK = "Review the pull request"


class Bridge(ProgramTest):
    def test_a_tab_report_is_answered_and_a_web_origin_refused(self):
        program = self.start()
        main = self.onboarded(program, blocked=("social",))
        self.open_settings(main)
        code = main.wait_text("settings-code", lambda t: len(t) == 32, "showing the pairing code")
        self.assertEqual(main.text("settings-extension"), "Not connected")
        main.press("settings-done")
        self.start_session(main, TASK)

        port = self.bridge_port(program)
        self.assertEqual(bridge_request(port, "GET", "/v1/hello"), (200, {"app": "harnwick", "version": "0.4.1"}))
        status, reply = bridge_request(port, "POST", "/v1/tab", {
            "token": code, "browser": "chrome", "url": "https://www.reddit.com/r/cats/", "title": "cats"},
            origin="chrome-extension://abcdefghijklmnop")
        self.assertEqual(status, 200)
        self.assertEqual(reply, {"blocked": {"label": "Social"}, "paired": True, "task": TASK})
        status, reply = bridge_request(port, "POST", "/v1/tab", {
            "token": code, "browser": "chrome", "url": "https://docs.python.org/3/", "title": "docs"})
        self.assertEqual((status, reply), (200, {"blocked": None, "paired": True, "task": TASK}))

        status, reply = bridge_request(port, "POST", "/v1/tab", {"token": code, "url": "https://a.example/"},
                                       origin="https://evil.example")
        self.assertEqual((status, reply), (403, {"error": "forbidden"}))
        status, reply = bridge_request(port, "POST", "/v1/tab", {"token": "0" * 32})
        self.assertEqual((status, reply), (401, {"error": "not paired"}))

        # The page learns of the extension from the accepted reports.
        main.press("session-settings")
        main.wait("view-settings")
        main.wait_text("settings-extension", lambda t: t == "Connected in Chrome", "saying Connected in Chrome")
