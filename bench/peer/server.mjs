// The peer for the protocol benchmark: the SDK's own stdio server with one
// trivial tool, so that ping throughput and start-up can be compared.
import { McpServer } from "@modelcontextprotocol/sdk/server/mcp.js";
import { StdioServerTransport } from "@modelcontextprotocol/sdk/server/stdio.js";

const server = new McpServer({ name: "bench-peer", version: "0.1.0" });
server.tool("get_settings", "Read settings.", async () => ({
  content: [{ type: "text", text: "{}" }],
}));
await server.connect(new StdioServerTransport());
