#!/usr/bin/env node
// Local statistics collector: an HTTPS peer for tests and demos of the
// installer's statistics report. Every request body is decoded with the
// independent TARS codec of @tars/stream and written to stdout as one JSON
// line; the reply is a packet holding Int32 0 under the empty attribute name,
// unless a fault mode says otherwise.
//
// usage: node collector.js --cert server.pem --key server.key
//          [--fault MODE] [--ret-code N] [--reset-count N] [--lifetime S] [--port N]
//   MODE: ok (default), status500, chunked, empty, notpacket, noentry,
//         nonzero, stall, reset, trickle, endless
// The first line written is {"event":"listening","port":N}; the server
// listens on 127.0.0.1 on a port chosen by the system (or --port, for a
// program whose endpoint is fixed at build time) and exits by itself
// after --lifetime seconds (default 60).
'use strict';

const fs = require('fs');
const https = require('https');
const Tars = require('@tars/stream');

const FAULTS = ['ok', 'status500', 'chunked', 'empty', 'notpacket', 'noentry', 'nonzero', 'stall', 'reset', 'trickle',
  'endless'];
// trickle: one byte of the announced body every TRICKLE_MS, never the whole.
const TRICKLE_MS = 2000;
const TRICKLE_LENGTH = 100000;

function parseArgs(argv) {
  const options = { fault: 'ok', retCode: 7, resetCount: 1, lifetime: 60, port: 0, cert: null, key: null };
  for (let i = 0; i < argv.length; i++) {
    const name = argv[i];
    const value = argv[i + 1];
    switch (name) {
      case '--cert': options.cert = value; i++; break;
      case '--key': options.key = value; i++; break;
      case '--fault': options.fault = value; i++; break;
      case '--ret-code': options.retCode = parseInt(value, 10); i++; break;
      case '--reset-count': options.resetCount = parseInt(value, 10); i++; break;
      case '--lifetime': options.lifetime = parseFloat(value); i++; break;
      case '--port': options.port = parseInt(value, 10); i++; break;
      default: throw new Error('unknown argument ' + name);
    }
  }
  if (!options.cert || !options.key) throw new Error('--cert and --key are required');
  if (!FAULTS.includes(options.fault)) throw new Error('unknown fault mode ' + options.fault);
  if (!(options.port >= 0 && options.port <= 65535)) throw new Error('--port must be 0..65535');
  if (!(options.lifetime > 0 && options.lifetime <= 600)) throw new Error('--lifetime must be 1..600 seconds');
  return options;
}

// ------------------------------------------------------------ report types

function StatItem() {
  this.value = 0;
  this.mark = 0;
  this.code = '';
}
StatItem._classname = 'appstat.StatItem';
StatItem._write = (os, tag, value) => os.writeStruct(tag, value);
StatItem._read = (is, tag) => is.readStruct(tag, true, StatItem);
StatItem.new = () => new StatItem();
StatItem._readFrom = (is) => {
  const item = new StatItem();
  item.value = is.readInt32(0, false, 0);
  item.mark = is.readInt32(1, false, 0);
  item.code = is.readString(2, false, '');
  return item;
};
StatItem.prototype.toObject = function () {
  return { value: this.value, mark: this.mark, code: this.code };
};

const StatItemList = Tars.List(StatItem);

function StatEvent() {
  this.eventType = 0;
  this.items = null;  // null when the field is absent
}
StatEvent._classname = 'appstat.StatEvent';
StatEvent._write = (os, tag, value) => os.writeStruct(tag, value);
StatEvent._read = (is, tag) => is.readStruct(tag, true, StatEvent);
StatEvent.new = () => new StatEvent();
StatEvent._readFrom = (is) => {
  const event = new StatEvent();
  event.eventType = is.readInt32(0, true);
  const items = is.readList(1, false, StatItemList);
  event.items = items === StatItemList ? null : items.value.map((item) => item.toObject());
  return event;
};
StatEvent.prototype.toObject = function () {
  return { eventType: this.eventType, items: this.items };
};

const EventMap = Tars.Map(Tars.String, StatEvent);
const EventGroups = Tars.Map(Tars.String, EventMap);

function StatReport() {}
StatReport._classname = 'appstat.StatReport';
StatReport._readFrom = (is) => {
  const report = {};
  report.reserved = is.readBytes(0, true, Tars.BinBuffer).toNodeBuffer().toString('hex');
  report.xua = is.readString(1, true);
  report.appToken = is.readString(2, true);
  report.extra = is.readString(3, false, '');
  const groups = is.readMap(4, false, EventGroups);
  report.events = null;
  if (groups !== EventGroups) {
    report.events = {};
    groups.forEach((group, events) => {
      report.events[group] = {};
      events.forEach((name, event) => {
        report.events[group][name] = event.toObject();
      });
    });
  }
  return report;
};

const StringMap = Tars.Map(Tars.String, Tars.String);

function mapToObject(map) {
  if (map === StringMap) return null;
  const out = {};
  map.forEach((key, value) => { out[key] = value; });
  return out;
}

// Decodes a framed request: the 4-byte length, the packet's fields, then the
// attribute map of its body and the report under "data".
function decodeRequest(buffer) {
  if (buffer.length < 4) throw new Error('request shorter than its length prefix');
  const is = new Tars.TarsInputStream(new Tars.BinBuffer(buffer.subarray(4)));
  const packet = {
    lengthPrefix: buffer.readUInt32BE(0),
    version: is.readInt16(1, false, 0),
    reservedChar2: is.readInt8(2, false, 0),
    reservedInt3: is.readInt32(3, false, 0),
    reservedInt4: is.readInt32(4, false, 0),
    reservedInt5: is.readInt32(5, false, 0),
    ServantName: is.readString(6, false, ''),
    FuncName: is.readString(7, false, ''),
  };
  const body = is.readBytes(8, false, Tars.BinBuffer);
  packet.bodyLength = body.length;
  packet.reservedInt9 = is.readInt32(9, false, 0);
  packet.reservedString10 = is.readString(10, false, '');
  packet.reservedMap11 = mapToObject(is.readMap(11, false, StringMap));
  packet.reservedMap12 = mapToObject(is.readMap(12, false, StringMap));

  const attributes = new Tars.UniAttribute();
  attributes.tupVersion = Tars.UniAttribute.TUP_SIMPLE;
  attributes.decode(body);
  const names = [];
  attributes._data.forEach((name) => { names.push(name); });
  packet.attributes = names;
  const data = attributes.readStruct('data', StatReport);
  return { packet, data };
}

// A framed reply: version 2, the servant and function names, and a body whose
// attribute map holds `retCode` under `name`.
function buildReply(retCode, name) {
  const attributes = new Tars.UniAttribute();
  attributes.tupVersion = Tars.UniAttribute.TUP_SIMPLE;
  attributes.writeInt32(name, retCode);
  const os = new Tars.TarsOutputStream();
  os.writeInt16(1, 2);
  os.writeString(6, 'appstat');
  os.writeString(7, 'report');
  os.writeBytes(8, attributes.encode());
  const fields = os.getBinBuffer().toNodeBuffer();
  const prefix = Buffer.alloc(4);
  prefix.writeUInt32BE(fields.length + 4);
  return Buffer.concat([prefix, fields]);
}

// One JSON line; "ms" is a monotonic clock in milliseconds.
function emit(record) {
  record.ms = Number(process.hrtime.bigint() / 1000000n);
  process.stdout.write(JSON.stringify(record) + '\n');
}

function main() {
  const options = parseArgs(process.argv.slice(2));
  const server = https.createServer({
    cert: fs.readFileSync(options.cert),
    key: fs.readFileSync(options.key),
  });
  const sockets = new Set();
  let resets = 0;
  let requests = 0;

  server.on('connection', (socket) => {
    if (options.fault === 'reset' && resets < options.resetCount) {
      resets++;
      emit({ event: 'reset', n: resets });
      socket.resetAndDestroy();
      return;
    }
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  server.on('tlsClientError', (error) => emit({ event: 'tls-error', message: error.message }));

  server.on('request', (req, res) => {
    const chunks = [];
    req.on('data', (chunk) => chunks.push(chunk));
    req.on('end', () => {
      requests++;
      const body = Buffer.concat(chunks);
      const record = { event: 'request', n: requests, method: req.method, url: req.url, bodyLength: body.length,
                       fault: options.fault };
      try {
        Object.assign(record, decodeRequest(body));
      } catch (error) {
        record.error = String(error && error.message ? error.message : error);
      }
      emit(record);
      respond(res, options);
    });
  });

  server.listen(options.port, '127.0.0.1', () => {
    emit({ event: 'listening', port: server.address().port });
  });

  // Bounded lifetime: the collector never outlives a test.
  setTimeout(() => {
    emit({ event: 'exit', requests });
    for (const socket of sockets) socket.destroy();
    server.close();
    process.exit(0);
  }, options.lifetime * 1000).unref();
  process.on('SIGTERM', () => process.exit(0));
}

function respond(res, options) {
  const send = (status, payload) => {
    res.writeHead(status, { 'Content-Type': 'application/octet-stream', 'Content-Length': payload.length });
    res.end(payload);
  };
  switch (options.fault) {
    case 'status500':
      send(500, Buffer.from('server error'));
      break;
    case 'chunked':
      res.writeHead(200, { 'Content-Type': 'application/octet-stream' });
      res.write(buildReply(0, ''));
      res.end();
      break;
    case 'empty':
      send(200, Buffer.alloc(0));
      break;
    case 'notpacket':
      send(200, Buffer.from('hello'));
      break;
    case 'noentry':
      send(200, buildReply(0, 'ret'));
      break;
    case 'nonzero':
      send(200, buildReply(options.retCode, ''));
      break;
    case 'stall':
      break;  // no answer; the client's receive time-out ends the request
    case 'trickle': {
      // Each byte comes well inside any receive time-out; only a bound on
      // the whole request ends it.
      res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': TRICKLE_LENGTH });
      res.write(Buffer.alloc(1));
      const timer = setInterval(() => res.write(Buffer.alloc(1)), TRICKLE_MS);
      res.on('close', () => clearInterval(timer));
      break;
    }
    case 'endless': {
      // A chunked body that never ends, sent as fast as the client reads.
      res.writeHead(200, { 'Content-Type': 'application/octet-stream' });
      const chunk = Buffer.alloc(65536, 0x41);
      let open = true;
      res.on('close', () => { open = false; });
      const pump = () => {
        while (open && res.write(chunk)) { /* until the socket's buffer is full */ }
        if (open) res.once('drain', pump);
      };
      pump();
      break;
    }
    default:
      send(200, buildReply(0, ''));
  }
}

main();
