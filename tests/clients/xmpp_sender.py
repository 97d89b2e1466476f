"""A minimal XMPP client that logs in and sends fixed chat messages.

Just enough of RFC 6120 for a local test server: SASL PLAIN without TLS,
resource binding, one presence, then messages. Every read is bounded by the
socket's timeout.
"""

import base64
import socket
from xml.sax.saxutils import escape

STREAM_OPEN = (
    "<?xml version='1.0'?><stream:stream to='{domain}' xmlns='jabber:client' "
    "xmlns:stream='http://etherx.jabber.org/streams' version='1.0'>"
)


class XmppSender:
    def __init__(self, host, port, user, domain, password, timeout=5.0):
        self.domain = domain
        self.buffer = ""
        self.sock = socket.create_connection((host, port), timeout=timeout)
        self.sock.settimeout(timeout)
        self._open_stream()
        self._read_until("</stream:features>")
        token = base64.b64encode(f"\0{user}\0{password}".encode()).decode()
        self._send(
            "<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>"
            f"{token}</auth>"
        )
        reply = self._read_until_any(["<success", "<failure"])
        if "<failure" in reply:
            raise RuntimeError(f"login of {user} refused: {reply}")
        self.buffer = ""
        self._open_stream()
        self._read_until("</stream:features>")
        self._send(
            "<iq type='set' id='bind'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'>"
            "<resource>sender</resource></bind></iq>"
        )
        self._read_until("</iq>")
        self._send("<presence/>")

    def send_chat(self, to, body, stamp=None):
        """Sends a chat message; `stamp` (e.g. 2020-01-02T03:04:05Z) marks it
        as delayed, so that clients show that time instead of now."""
        delay = f"<delay xmlns='urn:xmpp:delay' stamp='{stamp}'/>" if stamp else ""
        self._send(
            f"<message to='{escape(to)}' type='chat'><body>{escape(body)}</body>{delay}</message>"
        )

    def close(self):
        try:
            self._send("</stream:stream>")
        finally:
            self.sock.close()

    def _open_stream(self):
        self._send(STREAM_OPEN.format(domain=self.domain))

    def _send(self, text):
        self.sock.sendall(text.encode("utf-8"))

    def _read_until(self, marker):
        return self._read_until_any([marker])

    def _read_until_any(self, markers):
        while not any(m in self.buffer for m in markers):
            data = self.sock.recv(65536)
            if not data:
                raise RuntimeError(f"server closed the stream waiting for {markers}")
            self.buffer += data.decode("utf-8", "replace")
        return self.buffer
