"""A small SFTP server on loopback for the SFTP client's tests.

Usage: sftp_server.py ROOT USER PASSWORD

Serves the folder ROOT as "/" to one password account; the account's current folder is
"/home/USER" (created under ROOT). Writing into any folder named "readonly", or into a folder
whose permission bits allow no writing (a read-only folder, also for root), is refused.
Listens on 127.0.0.1 on a free port and prints, one per line:
    KEY <the host key in OpenSSH form>
    PORT <port>
Ends when its standard input closes, or after ten minutes in any case.
"""
import asyncio
import os
import sys

import asyncssh

root, user, password = sys.argv[1], sys.argv[2], sys.argv[3]
home = b"/home/" + user.encode()
os.makedirs(os.path.join(root, "home", user), exist_ok=True)


class Server(asyncssh.SSHServer):
    def begin_auth(self, username):
        return True

    def password_auth_supported(self):
        return True

    def validate_password(self, username, given):
        return username == user and given == password


class Files(asyncssh.SFTPServer):
    def __init__(self, chan):
        super().__init__(chan, chroot=root)

    def map_path(self, path):
        if not path.startswith(b"/"):
            path = home + b"/" + path
        return super().map_path(path)

    def open(self, path, pflags, attrs):
        if pflags & asyncssh.FXF_WRITE and (b"/readonly/" in b"/" + path or self._read_only_folder(path)):
            raise asyncssh.SFTPError(asyncssh.FX_PERMISSION_DENIED, "Permission denied")
        return super().open(path, pflags, attrs)

    def _read_only_folder(self, path):
        folder = os.path.dirname(self.map_path(path))
        return os.path.isdir(folder) and not os.stat(folder).st_mode & 0o222


async def main():
    key = asyncssh.generate_private_key("ssh-rsa", key_size=2048)
    server = await asyncssh.create_server(
        Server, "127.0.0.1", 0, server_host_keys=[key], sftp_factory=Files, allow_scp=False)
    port = server.sockets[0].getsockname()[1]
    print("KEY", key.export_public_key("openssh").decode().strip(), flush=True)
    print("PORT", port, flush=True)

    loop = asyncio.get_running_loop()
    done = loop.create_future()

    def on_input():
        if not os.read(sys.stdin.fileno(), 4096) and not done.done():
            done.set_result(None)

    loop.add_reader(sys.stdin.fileno(), on_input)
    try:
        await asyncio.wait_for(done, timeout=600)
    except asyncio.TimeoutError:
        pass
    server.close()


asyncio.run(main())
