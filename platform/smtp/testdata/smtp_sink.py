"""A mail server for tests: takes every message on 127.0.0.1:<port> and keeps
it in <folder> as N.raw (envelope and bytes as received) and N.parsed (what a
mail reader makes of it). Recipients whose address begins with "refuse" are
refused with 550; a message to an address beginning with "slow" is taken
1.5 seconds late. Prints READY once it listens.

    smtp_sink.py <folder> <port>
"""
import asyncio
import email
import email.policy
import os
import sys
import time

from aiosmtpd.controller import Controller

folder, port = sys.argv[1], int(sys.argv[2])
count = 0


class Sink:
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower().startswith("refuse"):
            return "550 5.1.1 No such mailbox here"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        global count
        if any(a.lower().startswith("slow") for a in envelope.rcpt_tos):
            await asyncio.sleep(1.5)
        raw = envelope.original_content
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        lines = []
        for name, value in msg.items():
            lines.append("%s: %s" % (name, str(value).replace("\r", "\\r").replace("\n", "\\n")))
        lines.append("X-Defects: %d" % len(msg.defects))
        body = msg.get_content() if msg.get_content_maintype() == "text" else ""
        name = os.path.join(folder, "%03d" % count)
        count += 1
        with open(name + ".raw.tmp", "wb") as f:
            f.write(("MAIL FROM:%s\n" % envelope.mail_from).encode())
            f.write(("RCPT TO:%s\n\n" % " ".join(envelope.rcpt_tos)).encode())
            f.write(raw)
        with open(name + ".parsed.tmp", "wb") as f:
            f.write(("\n".join(lines) + "\n\n").encode("utf-8"))
            f.write(body.encode("utf-8"))
        os.rename(name + ".parsed.tmp", name + ".parsed")
        os.rename(name + ".raw.tmp", name + ".raw")
        return "250 Message accepted"


controller = Controller(Sink(), hostname="127.0.0.1", port=port)
controller.start()
sys.stdout.write("READY\n")
sys.stdout.flush()
try:
    while True:
        time.sleep(3600)
finally:
    controller.stop()
