#pragma once

class DatabaseManager;
class DynamoDBClient;
class LayoutsService;
class MachineIdentity;
class PaymentsService;
class WebSyncClient;

// The cloud copies of what the subsystem services record. The services only
// announce their changes; the program connects those announcements to the
// cloud clients here, so that no subsystem below the cloud needs its headers.
// Every copy is fire-and-forget: a failure never undoes the local row.
namespace CloudCopies {

// Stored sales go to the web service and, under this machine's identifier, to
// DynamoDB; redeemed vouchers go to the web service. The identifier is
// identity's, else the database's stored one; without either the DynamoDB
// copy is skipped. Any pointer but payments may be null: its copies are off.
void connectPayments(PaymentsService *payments, WebSyncClient *webSync, DynamoDBClient *dynamo,
                     MachineIdentity *identity, DatabaseManager *database);

// Every layout listing also asks the web service for the event's cloud
// layouts. Without a client nothing is asked.
void connectLayouts(LayoutsService *layouts, WebSyncClient *webSync);

} // namespace CloudCopies
