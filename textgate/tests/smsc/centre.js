// An SMPP 3.4 centre for the SMS service's tests. It answers binds and submit_sm (with
// message ids), reports every PDU it receives as one JSON line on standard output, and on
// a JSON line on standard input sends what a test asks for: delivery receipts, incoming
// SMS, enquire_link, unbind, an unknown command, a PDU cut in pieces, a bad length, or a
// dropped connection.
'use strict';
const smpp = require('smpp');
const readline = require('readline');

let session = null;
let nextId = 1000;
let refuse = 0;
let silent = false;
let bindDelay = 0;
const out = (o) => process.stdout.write(JSON.stringify(o) + '\n');

function header(length, id, status, sequence) {
  const b = Buffer.alloc(16);
  b.writeUInt32BE(length, 0);
  b.writeUInt32BE(id, 4);
  b.writeUInt32BE(status, 8);
  b.writeUInt32BE(sequence, 12);
  return b;
}

function ucs2be(text) {
  const le = Buffer.from(text, 'utf16le');
  const be = Buffer.alloc(le.length);
  for (let i = 0; i + 1 < le.length; i += 2) {
    be[i] = le[i + 1];
    be[i + 1] = le[i];
  }
  return be;
}

const server = smpp.createServer((s) => {
  if (session) session.destroy();
  session = s;
  out({ event: 'connect' });
  const bind = (kind) => (pdu) => {
    out({ event: 'bind', kind, system_id: pdu.system_id, password: pdu.password, sequence: pdu.sequence_number });
    setTimeout(() => s.send(pdu.response()), bindDelay);
  };
  s.on('bind_transmitter', bind('transmitter'));
  s.on('bind_transceiver', bind('transceiver'));
  s.on('submit_sm', (pdu) => {
    const message_id = String(nextId++);
    let status = 0;
    if (refuse > 0) {
      refuse--;
      status = 0x45;
    }
    const sm = pdu.short_message || {};
    out({
      event: 'submit', sequence: pdu.sequence_number, esm_class: pdu.esm_class, data_coding: pdu.data_coding,
      source_addr: pdu.source_addr, destination_addr: pdu.destination_addr,
      registered_delivery: pdu.registered_delivery, service_type: pdu.service_type,
      udh: sm.udh ? sm.udh.map((u) => Array.from(u)) : [], message: typeof sm.message === 'string' ? sm.message : '',
      message_id, status,
    });
    if (!silent) s.send(pdu.response({ message_id: status === 0 ? message_id : '', command_status: status }));
  });
  s.on('enquire_link', (pdu) => {
    out({ event: 'enquire_link', sequence: pdu.sequence_number });
    s.send(pdu.response());
  });
  s.on('unbind', (pdu) => {
    out({ event: 'unbind', sequence: pdu.sequence_number });
    s.send(pdu.response());
    s.close();
  });
  for (const name of ['enquire_link_resp', 'deliver_sm_resp', 'unbind_resp', 'generic_nack', 'submit_sm_resp']) {
    s.on(name, (pdu) => out({ event: name, sequence: pdu.sequence_number, status: pdu.command_status }));
  }
  s.on('close', () => out({ event: 'close' }));
  s.on('error', (e) => out({ event: 'error', message: String(e) }));
});

let port = 0;
server.listen(0, '127.0.0.1', () => {
  port = server.address().port;
  out({ event: 'listening', port });
});

const commands = {
  receipt: (c) => session.deliver_sm({
    source_addr: c.source_addr, destination_addr: 'TAXI', esm_class: 4,
    short_message: Buffer.from(`id:${c.message_id} sub:001 dlvrd:001 stat:${c.stat || 'DELIVRD'} err:000 text:`),
    receipted_message_id: c.message_id, message_state: c.stat === 'UNDELIV' ? 5 : 2,
  }),
  incoming: (c) => session.deliver_sm({
    source_addr: c.source_addr, destination_addr: 'TAXI', data_coding: 8, short_message: ucs2be(c.text),
  }),
  // A long SMS in parts, each with its concatenation header, in the order given.
  incoming_parts: (c) => c.parts.forEach((p) => session.deliver_sm({
    source_addr: c.source_addr, destination_addr: 'TAXI', data_coding: 8, esm_class: 0x40,
    short_message: Buffer.concat([Buffer.from([5, 0, 3, c.reference, c.parts.length, p.number]), ucs2be(p.text)]),
  })),
  enquire_link: () => session.enquire_link(),
  unbind: () => session.unbind(),
  unknown: () => session.socket.write(header(16, 0x00000099, 0, 77)),
  pieces: () => {
    const pdu = header(16, 0x00000015, 0, 4242);
    session.socket.write(pdu.subarray(0, 5));
    setTimeout(() => session.socket.write(pdu.subarray(5, 11)), 50);
    setTimeout(() => session.socket.write(pdu.subarray(11)), 100);
  },
  badlength: () => session.socket.write(header(8, 0x00000015, 0, 1)),
  drop: () => session.destroy(),
  refuse: (c) => { refuse = c.count; },
  silent: (c) => { silent = !!c.on; },
  bind_delay: (c) => { bindDelay = c.ms; },
  pause: () => server.close(),
  resume: () => server.listen(port, '127.0.0.1'),
};

readline.createInterface({ input: process.stdin }).on('line', (line) => {
  try {
    const c = JSON.parse(line);
    if (!session && !['refuse', 'silent', 'bind_delay', 'pause', 'resume'].includes(c.cmd)) throw new Error('no session');
    commands[c.cmd](c);
    out({ event: 'done', cmd: c.cmd });
  } catch (e) {
    out({ event: 'error', message: String(e) });
  }
});
process.stdin.on('end', () => process.exit(0));
