#pragma once
// The system's fax service as the fax-service sender uses it: hand one text document to it for one
// recipient and learn the job it became. The engine uses SendfaxService (a sendfax client found on
// PATH); tests script a fake.
#include <QString>

namespace twpdial {

struct FaxJob {
    QString server;  // empty: the local machine's service
    QString number;  // dial prefix and number, already checked
    QString name;  // the recipient's name as the client takes it
    QString document;  // full path of the text file
};

class FaxService {
public:
    enum class Outcome { Submitted, Refused, NotInstalled };
    struct Result {
        Outcome outcome = Outcome::Refused;
        QString jobId;  // Submitted: the service's job id
        QString detail;  // Refused: what the client said, for the log (may be empty)
    };

    virtual ~FaxService() = default;
    virtual Result submit(const FaxJob& job) = 0;
};

}  // namespace twpdial
