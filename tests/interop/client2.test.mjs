// The 2.x client line: @modelcontextprotocol/client.
import { Client } from '@modelcontextprotocol/client';
import { StdioClientTransport } from '@modelcontextprotocol/client/stdio';

import { clientSuite } from './suite.mjs';

clientSuite('client 2.x', { Client, StdioClientTransport });
