// The 1.x client line: @modelcontextprotocol/sdk.
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

import { clientSuite } from './suite.mjs';

clientSuite('sdk 1.x', { Client, StdioClientTransport });
