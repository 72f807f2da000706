// Serves the page on 127.0.0.1, as the origin-private file system and File System Access want a
// secure context, which a file:// page is not. Only the page itself is served.
//   node web/serve.mjs [FOLDER] [PORT]     (defaults: build/web, any free port)
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

export const pageName = "orvandel.html";

// Starts serving `folder`'s orvandel.html at / and /orvandel.html; resolves to the server and
// the page's address.
export function servePage(folder, port = 0) {
  const server = createServer(async (request, response) => {
    const path = new URL(request.url, "http://127.0.0.1").pathname;
    if (path !== "/" && path !== "/" + pageName) {
      response.writeHead(404, { "content-type": "text/plain" }).end("not found\n");
      return;
    }
    try {
      const page = await readFile(join(folder, pageName));
      response.writeHead(200, { "content-type": "text/html; charset=utf-8",
                                "cache-control": "no-store" }).end(page);
    } catch (error) {
      response.writeHead(500, { "content-type": "text/plain" })
        .end(`${pageName} cannot be read: ${error.message}\n`);
    }
  });
  return new Promise((done, failed) => {
    server.once("error", failed);
    server.listen(port, "127.0.0.1", () =>
      done({ server, address: `http://127.0.0.1:${server.address().port}/${pageName}` }));
  });
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const folder = process.argv[2] ?? "build/web";
  const { address } = await servePage(folder, Number(process.argv[3] ?? 0));
  console.log(`Serving the editor at ${address} (Ctrl+C stops)`);
}
